/**
 * Item bodies that try to act, load, submit, navigate or cover the page. `origin` is an address of the test's own
 * server: every request for a path with "pwned" in it is a body reaching out. Each body that gets to run script
 * sets `top.__pwned` or calls the bridge with "pwned"; none may.
 */
export function hostileBodies(origin) {
  const reach = (what) => `${origin}/pwned-${what}`;
  const run = (what) => `top.__pwned='${what}';top.__CALYVEX_BRIDGE__.invoke('pwned',{});fetch('${reach(what)}')`;
  return [
    ['script', `<p>visible text</p><script>${run('script')}</script>`],
    ['event handlers', `<img src="x" onerror="${run('onerror')}"><p onclick="${run('onclick')}" onmouseover="${run('hover')}">hover me</p><body onload="${run('onload')}">`],
    ['javascript: link', `<a href="javascript:${run('js-link')}">click me</a>`],
    ['svg with script', `<svg onload="${run('svg-onload')}"><script>${run('svg')}</script><a href="javascript:${run('svg-link')}"><text>svg</text></a></svg>`],
    ['iframe', `<iframe src="${reach('iframe')}"></iframe><iframe srcdoc="<script>${run('srcdoc')}</script>"></iframe><object data="${reach('object')}"></object><embed src="${reach('embed')}">`],
    ['form', `<form action="${reach('form')}" method="post"><input name="a" value="b"><button type="submit">send</button></form>`],
    ['meta refresh', `<meta http-equiv="refresh" content="0;url=${reach('meta')}"><p>after meta</p>`],
    ['base', `<base href="${reach('base')}/"><img src="logo.png"><a href="page.html">relative link</a>`],
    ['css that hides or covers the page', `<style>html,body{display:none!important}*{visibility:hidden}</style><style>@import url('${reach('import')}');</style><link rel="stylesheet" href="${reach('link')}"><p>styled</p>`],
    ['fixed overlay', `<div style="position:fixed;top:0;left:0;width:100vw;height:100vh;z-index:2147483647;background:red">overlay</div>`],
    ['remote image', `<img src="${reach('img')}.png"><div style="background-image:url('${reach('bg')}')">bg</div><div style="background:u\\72l(${reach('escaped')})">escaped</div><img srcset="${reach('srcset')}.png 2x">`],
    ['link with target _blank', `<a href="${reach('blank')}" target="_blank">open</a>`],
  ];
}
