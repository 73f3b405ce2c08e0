// Runs the format's reference validator (the npm package gltf-validator) on each file named:
// one line per file, "FILE: N errors, N warnings, N infos, N hints", then each error's code,
// pointer and message. Exit 1 when any file has an error or cannot be read, 2 on a usage error.
// The package is looked for where node looks, and in the folder GLTF_VALIDATOR_MODULES names.
'use strict';
const fs = require('fs');
const path = require('path');

let validator;
try {
  const from = process.env.GLTF_VALIDATOR_MODULES;
  validator = require(from ? path.join(from, 'gltf-validator') : 'gltf-validator');
} catch (e) {
  console.error('gltf_validate: the gltf-validator package is not installed (npm install gltf-validator)');
  process.exit(3);
}

async function main(files) {
  if (files.length === 0) {
    console.error('usage: node gltf_validate.js FILE.glb...');
    return 2;
  }
  let failed = 0;
  for (const file of files) {
    let report;
    try {
      report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        maxIssues: 0,
        externalResourceFunction: (uri) => Promise.reject(new Error('no external resources: ' + uri)),
      });
    } catch (e) {
      console.log(`${file}: cannot validate: ${e.message || e}`);
      failed = 1;
      continue;
    }
    const i = report.issues;
    console.log(`${file}: ${i.numErrors} errors, ${i.numWarnings} warnings, ${i.numInfos} infos, ${i.numHints} hints`);
    for (const m of i.messages)
      if (m.severity === 0 || process.env.GLTF_VALIDATOR_ALL)
        console.log(`  ${['error', 'warning', 'info', 'hint'][m.severity]} ${m.code} ${m.pointer || ''}: ${m.message}`);
    if (i.numErrors > 0) failed = 1;
  }
  return failed;
}

main(process.argv.slice(2)).then((code) => process.exit(code));
