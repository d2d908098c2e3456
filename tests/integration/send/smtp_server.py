#!/usr/bin/python3
"""A mail server for the SMTP delivery tests (aiosmtpd on loopback).

smtp_server.py PORT MODE CERT KEY OUT [refuse-noop]
MODE: starttls (STARTTLS required), tls (implicit TLS) or plain.
refuse-noop: NOOP is answered "502 5.5.1 NOOP not implemented".
One login is accepted: user "scanner", password "s3cret". Recipients whose
address starts with "reject" are refused with 550. Every message lands in
OUT as N.eml with N.env holding the envelope (sender, then recipients).
"""
import os
import signal
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port, mode, cert, key, out = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
refuse_noop = "refuse-noop" in sys.argv[6:]


class Handler:
    count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("reject"):
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_NOOP(self, server, session, envelope, arg):
        if not refuse_noop:
            return "250 OK"
        print("NOOP refused", flush=True)
        return "502 5.5.1 NOOP not implemented"

    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        base = os.path.join(out, str(Handler.count))
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env", "w") as f:
            f.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        os.rename(base + ".eml.part", base + ".eml")
        return "250 Message accepted"


def authenticate(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword) and auth_data.login == b"scanner" and auth_data.password == b"s3cret":
        return AuthResult(success=True)
    # handled=False lets aiosmtpd answer 535; handled=True would leave the
    # client waiting.
    return AuthResult(success=False, handled=False)


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
options = dict(hostname="127.0.0.1", port=port, authenticator=authenticate, auth_require_tls=mode != "plain")
if mode == "starttls":
    options.update(tls_context=context, require_starttls=True)
elif mode == "tls":
    options.update(ssl_context=context)
controller = Controller(Handler(), **options)
controller.start()
print("ready", flush=True)
stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
stop.wait()
controller.stop()
