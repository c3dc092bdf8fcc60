#include "framework/page_scripts.h"

namespace calyvex::framework {
namespace {

// The marker property is defined without writable or configurable, so a second run returns at
// once. invoke rejects when the bridge is missing instead of throwing. windowArgs adds the
// bridge's label so window commands act on the page's own window. A link goes outward only when
// every condition holds: a plain left click, target _blank or Ctrl or Shift, a listed scheme, and
// another origin. In a drag region, an even click count toggles maximise; otherwise the first
// mousemove with the left button held starts the move, and mouseup cancels it.
constexpr const char* PAGE_SCRIPT = R"JS((() => {
  'use strict';
  if (location.protocol !== 'calyvex:' || location.host !== 'localhost' || window.top !== window) return;
  if (window.__CALYVEX_PAGE_SCRIPTS__) return;
  Object.defineProperty(window, '__CALYVEX_PAGE_SCRIPTS__', { value: true });

  const invoke = (name, args) => {
    const bridge = window.__CALYVEX_BRIDGE__;
    if (!bridge) return Promise.reject('the shell bridge is not available');
    return bridge.invoke(name, args);
  };
  const windowArgs = () => {
    const bridge = window.__CALYVEX_BRIDGE__;
    return bridge && bridge.label ? { label: bridge.label } : {};
  };

  // External links that would open a new browsing window go to the system's handler instead. Registered on the
  // window in the bubbling phase, so that a click the page has handled (default prevented) is left alone.
  const EXTERNAL_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    const link = path.find((node) => node instanceof Element && node.localName === 'a' && node.getAttribute('href'));
    if (!link) return;
    const target = link.getAttribute('target');
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let address;
    try {
      address = new URL(link.href, location.href);
    } catch (e) {
      return;
    }
    if (address.origin === location.origin || !EXTERNAL_SCHEMES.includes(address.protocol)) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: address.href }).catch((error) => console.error('Failed to open link:', error));
  });

  window.alert = (message) => {
    invoke('plugin:dialog|message', { message: String(message) }).catch(() => {});
  };
  window.confirm = (message) => invoke('plugin:dialog|confirm', { message: String(message) });

  // The drag region: the move starts once the pointer moves with the button still down, so that a plain click or
  // the first click of a double click never leaves the window manager waiting for a move.
  const DRAG_REGION = 'data-calyvex-drag-region';
  let pressed = false;
  document.addEventListener('mousedown', (event) => {
    pressed = false;
    if (event.button !== 0 || !(event.target instanceof Element) || !event.target.hasAttribute(DRAG_REGION)) return;
    event.preventDefault();
    // Every second click of a quick series toggles, so two double clicks in a row maximise and restore.
    if (event.detail >= 2 && event.detail % 2 === 0) {
      invoke('plugin:window|internal_toggle_maximize', windowArgs()).catch(() => {});
      return;
    }
    pressed = true;
  });
  document.addEventListener('mousemove', (event) => {
    if (!pressed) return;
    pressed = false;
    if ((event.buttons & 1) === 0) return;
    invoke('plugin:window|start_dragging', windowArgs()).catch(() => {});
  });
  document.addEventListener('mouseup', () => {
    pressed = false;
  });
})();
)JS";

}  // namespace

const std::string& framework_page_script() {
    // The function-local static is built once on first call, with thread-safe initialisation, and
    // every caller gets a reference to that same string.
    static const std::string script = PAGE_SCRIPT;
    return script;
}

}  // namespace calyvex::framework
