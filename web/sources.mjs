// Where the page gets a program's sources, for its source view: from the
// site's source/ folder, the first time they are asked for. The single
// file is built with a module of its own in this one's place, which holds
// them. Resolves to [{ file, text }], the program's own file first.
async function fetched(address) {
  const response = await fetch(address);
  if (!response.ok)
    throw new Error(`${address}: ${response.status} ${response.statusText}`);
  return response;
}

export async function sourcesOf(name) {
  const files = (await (await fetched('source/files.json')).json())[name];
  return Promise.all(files.map(async (file) => ({ file, text: await (await fetched(`source/${file}`)).text() })));
}
