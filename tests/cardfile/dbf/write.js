// Writes dBase tables with another program's writer (npm's dbffile), for cardfile's import
// tests: node write.js DIR. Deleted records and language drivers are set on the bytes, as
// dbffile leaves both alone.
'use strict';
const fs = require('fs');
const path = require('path');
const { DBFFile } = require('dbffile');

const dir = process.argv[2];

// The flag byte of record n (from 1) marked deleted, and the language-driver byte set.
function patch(file, driver, deleted) {
    const b = fs.readFileSync(file);
    if (driver !== undefined) b[29] = driver;
    const header = b.readUInt16LE(8), length = b.readUInt16LE(10);
    for (const n of deleted || []) b[header + (n - 1) * length] = 0x2a;
    fs.writeFileSync(file, b);
}

async function table(name, options, fields, records, driver, deleted) {
    const file = path.join(dir, name);
    const dbf = await DBFFile.create(file, fields, options);
    await dbf.appendRecords(records);
    patch(file, driver, deleted);
}

(async () => {
    // dBase III in Latin-1 (the Windows page's driver byte), every kind of column.
    await table('members.dbf', { fileVersion: 0x03, encoding: 'latin1' }, [
        { name: 'NAME', type: 'C', size: 20 },
        { name: 'CITY', type: 'C', size: 15 },
        { name: 'AGE', type: 'N', size: 3, decimalPlaces: 0 },
        { name: 'DUES', type: 'N', size: 8, decimalPlaces: 2 },
        { name: 'RATE', type: 'N', size: 6, decimalPlaces: 3 },
        { name: 'WEIGHT', type: 'F', size: 6, decimalPlaces: 0 },
        { name: 'JOINED', type: 'D', size: 8 },
        { name: 'ACTIVE', type: 'L', size: 1 },
    ], [
        { NAME: 'Müller', CITY: 'Zürich', AGE: 42, DUES: 12.5, RATE: 1.25, WEIGHT: 81, JOINED: new Date('1975-03-01'), ACTIVE: true },
        { NAME: 'Señora Peña', CITY: 'Málaga', AGE: 7, DUES: 0, RATE: 0.5, WEIGHT: 20, JOINED: new Date('1999-12-31'), ACTIVE: false },
        { NAME: 'Gone', CITY: 'Nowhere', AGE: 1, DUES: 1, RATE: 1, WEIGHT: 1, JOINED: new Date('2001-01-01'), ACTIVE: true },
        { NAME: 'Ørsted', CITY: 'Århus', AGE: null, DUES: -3.75, RATE: null, WEIGHT: null, JOINED: null, ACTIVE: null },
        { NAME: 'Blank', CITY: '', AGE: 100, DUES: 99999.99, RATE: 12.345, WEIGHT: 999, JOINED: new Date('2024-02-29'), ACTIVE: true },
    ], 0x57, [3]);
    // An amount past what a money field holds, in its second record.
    await table('big.dbf', { fileVersion: 0x03 }, [
        { name: 'NAME', type: 'C', size: 20 },
        { name: 'DUES', type: 'N', size: 12, decimalPlaces: 2 },
    ], [
        { NAME: 'Small', DUES: 1 },
        { NAME: 'Large', DUES: 50000000 },
    ], 0x01);
    // Code page 866, marked by its driver byte.
    await table('russian.dbf', { fileVersion: 0x03, encoding: 'cp866' }, [
        { name: 'SURNAME', type: 'C', size: 20 },
        { name: 'CITY', type: 'C', size: 20 },
    ], [
        { SURNAME: 'Чайковский', CITY: 'Воткинск' },
        { SURNAME: 'Менделеев', CITY: 'Тобольск' },
        { SURNAME: 'Ёлкина', CITY: 'Москва' },
    ], 0x65);
    // Visual FoxPro: integers, dates and times beside text.
    await table('fox.dbf', { fileVersion: 0x30, encoding: 'cp850' }, [
        { name: 'TITLE', type: 'C', size: 30 },
        { name: 'COPIES', type: 'I', size: 4 },
        { name: 'PRICE', type: 'N', size: 10, decimalPlaces: 2 },
        { name: 'ADDED', type: 'D', size: 8 },
        { name: 'STAMP', type: 'T', size: 8 },
    ], [
        { TITLE: 'Cuore di leone', COPIES: 3, PRICE: 19.95, ADDED: new Date('2003-05-17'), STAMP: new Date('2003-05-17T10:20:30Z') },
        { TITLE: 'Ça ira', COPIES: -2, PRICE: 1234567.89, ADDED: null, STAMP: null },
    ], 0x02);
})().catch((e) => {
    console.error(e);
    process.exit(1);
});
