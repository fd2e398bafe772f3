// Where the page gets the programs' compiled module, which holds all
// seven: from the site, beside the page. It is fetched and compiled from
// the moment this module runs, which index.html has happen as soon as it
// arrives; a failure is the page's to report, when it asks. The single
// file is built with a module of its own in this one's place, which holds
// it inside.
import { load } from './runtime.mjs';

const compiled = load('konzol.wasm');
compiled.catch(() => {});

export const compileModule = () => compiled;
