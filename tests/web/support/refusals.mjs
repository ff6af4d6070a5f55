// Spellings of the site's private files that a server must refuse (403), or
// at least not serve (404), and the pages it must still serve.
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';

export const PRIVATE = ['tev10xml.xml', 'subjectxml.xml', '.htaccess', '.htmarksend-index'];
// Temporary files of a run, as the writer names them now and as a staged
// publish names them; a test puts a copy of the results document there.
export const TEMPORARY = ['.tev10xml.xml.12345.tmp', '.htmarksend-tev10xml.xml.77.1.tmp'];
// An export's lock and its publish journal, the site's secret and the guess
// count's folder beside the pages.
export const STATE = ['.htmarksend.lock', '.htmarksend-journal', '.htmarksend-secret', '.htmarksend-count/.htslots',
  '.htmarksend-count/.htkey'];
// Every private file a server must not serve.
export const ALL_PRIVATE = [...PRIVATE, ...TEMPORARY, ...STATE];

// Puts a copy of the results document under each name of TEMPORARY and
// STATE in the site folder, so that a leak shows the document's text.
export function plantPrivateFiles(folder) {
  for (const name of [...TEMPORARY, ...STATE]) {
    mkdirSync(dirname(join(folder, name)), { recursive: true });
    copyFileSync(join(folder, 'tev10xml.xml'), join(folder, name));
  }
}

// Refused, missing, or a request the server will not take: never served.
const REFUSED = [400, 403, 404];

// [path, allowed statuses]
export function refusals(prefix) {
  const cases = [];
  for (const name of ALL_PRIVATE) {
    for (const spelling of [
      name, name.toUpperCase(), `${name}.`, `${name}.%20`, `${name}%20`, name.replace('.', '%2e'), name.replace('.', '%2E'),
      `${name}#`, `${name}?x=1`, `${name}/`, `${name}/x`, `x/../${name}`, `/${name}`, `x%2f..%2f${name}`,
      `.%2f${name}`, `%5c${name}`, `x\\..\\${name}`,
    ]) cases.push([`${prefix}/${spelling}`.replace('//', '/'), REFUSED]);
  }
  cases.push([`${prefix}/input.php`, [200]], [`${prefix}/gradeviewer.php`, [200]]);
  return cases;
}

// No answer may carry a document's or the index's text.
export function leaks(text) {
  return text.includes('<Std>') || text.includes('<Sub>') || text.includes('MARKSEND-INDEX') || text.includes('FilesMatch');
}
