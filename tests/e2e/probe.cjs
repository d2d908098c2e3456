const { WebDriver, Capabilities } = require('selenium-webdriver');
const http = require('selenium-webdriver/http');
(async () => {
  const caps = new Capabilities({ 'webkitgtk:browserOptions': { binary: process.env.VELLOBAR_BIN, args: ['--automation'] } });
  console.log('building');
  const driver = await WebDriver.createSession(new http.Executor(new http.HttpClient(`http://127.0.0.1:${process.env.PORT}`)), caps);
  console.log('url', await driver.getCurrentUrl());
  console.log(await driver.executeScript('return [document.readyState, typeof window.vellobar, navigator.language, location.href]'));
  console.log(await driver.executeAsyncScript('const done = arguments[arguments.length-1]; window.vellobar.core.invoke("render", {id:1.5,rot:0,size:400}).then(v=>done(["ok",v]), e=>done(["err",e]))'));
  console.log(await driver.executeScript('try { eval("1+1"); return "allowed"; } catch (e) { return String(e); }'));
  await driver.quit();
})().catch(e => { console.error('FAIL', e); process.exit(1); });
