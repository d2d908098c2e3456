/*
 * Builds the application description around the embedded assets on a thread with its own stack
 * size. The caller shares one Creation record with that thread, waits for it to end and then
 * unwraps the result, so a missing page or an exception comes back as a failed Result.
 */
#include "shell/app_context.hpp"

#include <pthread.h>

#include <exception>
#include <optional>

#include "core/io_error.hpp"

namespace vb {

Result<AppContext> generated_context(std::span<const EmbeddedAsset> assets) {
  AppContext context;
  context.assets = AssetTable(assets);
  if (context.assets.find(context.window.page) == nullptr) {
    return fail("the embedded assets hold no " + std::string(context.window.page));
  }
  return context;
}

namespace {

struct Creation {
  std::span<const EmbeddedAsset> assets;
  std::optional<Result<AppContext>> result;
};

void* create_context(void* argument) {
  auto* creation = static_cast<Creation*>(argument);
  // An exception leaving a thread's start function would terminate the program, so it is turned
  // into a failure here.
  try {
    creation->result = generated_context(creation->assets);
  } catch (const std::exception& error) {
    creation->result = fail(error.what());
  } catch (...) {
    creation->result = fail("unknown failure");
  }
  return nullptr;
}

}  // namespace

Result<AppContext> run_context_creation(std::span<const EmbeddedAsset> assets) {
  constexpr std::size_t stack_size = 8u << 20;
  Creation creation{assets, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, &create_context, &creation);
  pthread_attr_destroy(&attributes);
  // pthread_create returns its error number directly, and after a failure there is no thread to
  // name or join.
  if (started != 0) return fail("unable to create thread with 8MiB stack: " + io_error_text(started));
  pthread_setname_np(thread, "app-context");
  // The thread writes into this frame's creation, so the join must come before the result is read
  // and before the function returns.
  pthread_join(thread, nullptr);
  if (!creation.result) return fail("the generated application context failed during its creation");
  if (!*creation.result) {
    return fail("the generated application context failed during its creation: " + creation.result->error());
  }
  return std::move(**creation.result);
}

}  // namespace vb
