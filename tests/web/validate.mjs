// Runs the Khronos glTF validator on each file named on the command line and
// prints one JSON line per file: its path, error, warning, info and hint
// counts and the messages of any errors or warnings. Exit status 0 only when
// every file has no errors and no warnings; 2 when a file cannot be read.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import validator from 'gltf-validator';

let clean = true;
for (const file of process.argv.slice(2)) {
    let bytes;
    try {
        bytes = new Uint8Array(await readFile(file));
    } catch (e) {
        console.log(JSON.stringify({ file, readError: String(e) }));
        process.exit(2);
    }
    const report = await validator.validateBytes(bytes, {
        uri: path.basename(file),
        maxIssues: 0,
        externalResourceFunction: () => Promise.reject(new Error('external resources are not allowed')),
    });
    const issues = report.issues;
    const bad = issues.messages.filter((m) => m.severity <= 1);
    console.log(JSON.stringify({
        file,
        errors: issues.numErrors,
        warnings: issues.numWarnings,
        infos: issues.numInfos,
        hints: issues.numHints,
        problems: bad.slice(0, 20),
    }));
    if (issues.numErrors !== 0 || issues.numWarnings !== 0)
        clean = false;
}
process.exit(clean ? 0 : 1);
