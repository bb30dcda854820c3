// One name per line from a popular generator, buffered as kvt-names buffers
// its output, so that the comparison is of making names, not of writing them.
//   node peer_names.mjs faker|unique COUNT
import { writeSync } from 'node:fs';

const [which, countText] = process.argv.slice(2);
const count = Number(countText);

let makeName;
if (which === 'faker') {
    const { faker } = await import('@faker-js/faker');
    faker.seed(4);
    makeName = () => faker.person.fullName();
} else if (which === 'unique') {
    const { uniqueNamesGenerator, adjectives, colors, animals } = await import('unique-names-generator');
    const config = { dictionaries: [adjectives, colors, animals], separator: ' ', length: 3 };
    makeName = () => uniqueNamesGenerator(config);
} else {
    console.error('usage: node peer_names.mjs faker|unique COUNT');
    process.exit(2);
}

let out = '';
for (let i = 0; i < count; ++i) {
    out += makeName() + '\n';
    if (out.length >= 65536) {
        writeSync(1, out);
        out = '';
    }
}
if (out.length > 0)
    writeSync(1, out);
