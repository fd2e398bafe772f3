// Where the page gets the programs' compiled module, which holds all
// seven: from the site, beside the page. It is fetched and compiled from
// the moment this module runs, which index.html has happen as soon as it
// arrives; it imports nothing, so that it need wait for nothing else. A
// failure is the page's to report, when it asks. The single file is built
// with a module of its own in this one's place, which holds it inside.

// A compiled module from `url`, streamed where the host sends it as
// application/wasm, fetched whole where it sends another type.
async function load(url) {
  const response = await fetch(url);
  if (!response.ok)
    throw new Error(`${url}: ${response.status} ${response.statusText}`);
  if (WebAssembly.compileStreaming && response.headers.get('Content-Type') === 'application/wasm')
    return WebAssembly.compileStreaming(response);
  return WebAssembly.compile(await response.arrayBuffer());
}

const compiled = load('konzol.wasm');
compiled.catch(() => {});

export const compileModule = () => compiled;
