#!/bin/sh
# Remakes the producers' exports in this folder from the source sheets.
# Never run by the tests: the exports are committed as the producers wrote them.
#
# Run with: Gnumeric ssconvert 1.12.55, LibreOffice 7.4.7.2 (headless),
# SheetJS xlsx 0.18.5 (npm, installed outside the repository), Node 18 (the
# lines, formats and offset sheets: Node 20; the times, lab, contacts, rows
# and breaks sheets: Node 20.20.2), unix2dos 7.4.3 (Debian dos2unix), and
# the locale de_DE.UTF-8, which the script makes where it is missing
# (through sudo when not run as root).
#
#   sh make.sh            exports from the committed .xlsx files
#   sh make.sh sources    writes the .xlsx files anew first (with SheetJS)
#
# SHEETJS names the folder holding node_modules/xlsx (default /tmp/sheetjs).
set -eu
cd "$(dirname "$0")"
SHEETJS=${SHEETJS:-/tmp/sheetjs}
export NODE_PATH="$SHEETJS/node_modules"

if [ "${1:-}" = sources ]; then
    node - <<'JS'
const XLSX = require('xlsx');
const save = (name, cells, ref) => {
  const ws = Object.assign({ '!ref': ref }, cells);
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, ws, name);
  XLSX.writeFile(wb, name + '.xlsx', { bookType: 'xlsx', compression: true });
};
const s = v => ({ t: 's', v });
// A number, with the number format `z` where one is given.
const n = (v, z) => (z === undefined ? { t: 'n', v } : { t: 'n', v, z });
const b = v => ({ t: 'b', v });
const e = (v, w) => ({ t: 'e', v, w });
const f = (c, formula) => Object.assign(c, { f: formula });

// An everyday sheet: title, labels, texts, numbers and sums.
save('plain', {
  A1: s('Sales 2026'),
  A2: s('Region'), B2: s('Q1'), C2: s('Q2'), D2: s('Total'),
  A3: s('North'), B3: n(120), C3: n(135.5), D3: f(n(255.5), 'B3+C3'),
  A4: s('South'), B4: n(98.25), C4: n(101), D4: f(n(199.25), 'B4+C4'),
  A5: s('East'), B5: n(-12), C5: n(40), D5: f(n(28), 'B5+C5'),
  A6: s('West'), B6: n(0), C6: n(7.125), D6: f(n(7.125), 'B6+C6'),
  A7: s('Sum'), B7: f(n(206.25), 'SUM(B3:B6)'), C7: f(n(283.625), 'SUM(C3:C6)'),
  D7: f(n(489.875), 'SUM(D3:D6)'),
}, 'A1:D7');

// The cells that need care: line breaks, long numbers, booleans, errors,
// quotes inside texts, formulas with cached values.
save('cells', {
  A1: s('Special cells'),
  A2: s('Item'), B2: s('Revenue\nEUR'), C2: s('Flag'), D2: s('Text'),
  E2: f(e(0x07, '#DIV/0!'), '1/0'),
  A3: s('North\nEast'), B3: n(-12345678901234567890), C3: b(true),
  D3: s('He said "hi"'), E3: f(s('K'), 'IF(C3,"K",1)'),
  A4: s('Packing:\n- 2 boxes\nEOD Friday'), B4: n(1.5e-20), C4: b(false),
  D4: s('a";b'), E4: f(n(1), 'IF(C4,"K",1)'),
  A5: s('Note\nBOT shelf'), B5: n(-99999999999999900000),
  C5: f(e(0x07, '#DIV/0!'), '1/0'), D5: s('Step\n2,5 kg'),
  E5: f(n(2469135780.2469), 'B6*2'),
  A6: s('Dash\n-5 left'), B6: n(1234567890.12345), C6: f(e(0x2A, '#N/A'), 'NA()'),
  D6: s('plain text'), E6: f(n(1234567891.12345), 'SUM(B6,1)'),
  A7: f(e(0x2A, '#N/A'), 'NA()'), B7: n(42), C7: s('x'), D7: s('last'), E7: n(-0.5),
  A8: b(true), B8: n(7), C8: b(false), D8: s('end'), E8: n(3),
}, 'A1:E8');

// Cells whose lines look like records or type lines, accented letters
// around the 21st byte, and a tuple that ends inside a string.
save('lines', {
  A1: s('Lines and letters'),
  A2: s('Item'), B2: s('Qty'), C2: s('Note'),
  A3: s('Markets:\nEU; US; Asia'), B3: n(1), C3: s('a'),
  A4: s('Route\nN\nE\nS'), B4: n(2),
  A5: s('Acme\nOK; shipped'), B5: n(3),
  A6: s('Flat 4\n12, High Street'), B6: n(4),
  A7: s('Parcel\n2,5 kg'), B7: n(5),
  A8: s('\u00e9'.repeat(21)), B8: n(6),
  A9: s('na\u00efve r\u00e9sum\u00e9 \u00e0\u00e9\u00ee\u00f5\u00fc\u00e7\u00f1'), B9: n(7),
  A10: s('G\u00e2teau au chocolat \u00e9'), B10: n(8),
  A11: s('Prix du jour entr\u00e9e'), B11: n(9),
  A12: s('Stra\u00dfe 12, K\u00f6ln-S\u00fcd'), B12: n(10),
  A13: s('Box of 12 for 9,99 \u20ac'), B13: n(11),
  A14: s('Bolts M4, 20 pcs 9 \u20acx'), B14: n(12),
  A15: s('Widget'), B15: s('Menge:\n0,5 kg'), C15: s('Lager\nBonn'),
  A16: s('Gadget'), B16: n(5), C16: s('x'),
  A17: s('End'), B17: n(13), C17: n(14),
}, 'A1:C17');

// Number formats (dates, times, percentages, currency, fractions) and texts
// that read as numbers: which producers write a value, which its shown text.
save('formats', {
  A1: s('Formats 2026'),
  A2: s('Kind'), B2: s('Value'), C2: s('Other'),
  A3: s('Date'), B3: n(46000, 'yyyy-mm-dd'), C3: n(46001.5, 'dd.mm.yyyy hh:mm'),
  A4: s('Time'), B4: n(0.5, 'hh:mm:ss'), C4: n(0.75, 'h:mm AM/PM'),
  A5: s('Percent'), B5: n(0.125, '0.0%'), C5: n(-0.05, '0%'),
  A6: s('Euro'), B6: n(1234.5, '#,##0.00 "\u20ac"'), C6: n(-9.99, '#,##0.00 [$\u20ac-407]'),
  A7: s('Dollar'), B7: n(1234567.891, '$#,##0.00'), C7: n(-42, '$#,##0.00;($#,##0.00)'),
  A8: s('Sci'), B8: n(123456, '0.00E+00'), C8: n(0.000123, '0.00E+00'),
  A9: s('Fraction'), B9: n(1.25, '# ?/?'), C9: n(3.14159265358979, '0.00'),
  A10: s('007'), B10: n(42, '@'), C10: n(7, '000'),
  A11: s('1E5'), B11: n(1.5), C11: s('x'),
  A12: s('-5'), B12: n(2), C12: n(3),
}, 'A1:C12');

// A sheet whose cells begin at C3, with empty cells between them.
save('offset', {
  C3: s('Offset title'),
  C4: s('Lab'), D4: s('One'), F4: s('Three'),
  C5: s('Row'), D5: n(1), F5: n(3),
  C7: s('After gap'), E7: n(2), G7: n(9),
}, 'C3:G7');

// The sheets below are laid out for DIF: labels in row 1 (A1 is dropped),
// data from row 2; LibreOffice takes the title from the sheet's name.

// A week's hours with decimals, and a total: every decimal is written with a
// comma in a German locale, and 1,125 or 42,125 look like thousands.
save('times', {
  A1: s('Day'), B1: s('Hours'), C1: s('Break'), D1: s('Net'), E1: s('Km'),
  F1: s('Rate'),
  A2: s('Mon'), B2: n(8.75), C2: n(0.75), D2: f(n(8), 'B2-C2'), E2: n(12.5),
  F2: n(1.125),
  A3: s('Tue'), B3: n(8), C3: n(0.5), D3: f(n(7.5), 'B3-C3'), E3: n(0),
  F3: n(1),
  A4: s('Wed'), B4: n(9.25), C4: n(0.75), D4: f(n(8.5), 'B4-C4'),
  E4: n(42.125), F4: n(1.125),
  A5: s('Thu'), B5: n(7.5), C5: n(0.25), D5: f(n(7.25), 'B5-C5'), E5: n(0),
  F5: n(1),
  A6: s('Fri'), B6: n(6), C6: n(0), D6: f(n(6), 'B6-C6'), E6: n(3.75),
  F6: n(1.5),
  A7: s('Total'), B7: f(n(39.5), 'SUM(B2:B6)'), C7: f(n(2.25), 'SUM(C2:C6)'),
  D7: f(n(37.25), 'SUM(D2:D6)'), E7: f(n(58.375), 'SUM(E2:E6)'),
}, 'A1:F7');

// Notes over two lines whose second line begins like a DIF number record
// (`0,5 mg`, `-1,0 bis`), with numbers beside them and rows after them.
save('lab', {
  A1: s('Sample'), B1: s('Runs'), C1: s('Result'),
  A2: s('Dosis:\n0,5 mg'), B2: n(3), C2: n(9.9),
  A3: s('Toleranz:\n-1,0 bis +1,0 mm'), B3: n(2), C3: n(0.25),
  A4: s('Probe 7'), B4: n(4), C4: n(10.5),
}, 'A1:C4');

// Quotes inside texts: at the start of a key, inside one, and a lone
// apostrophe.
save('contacts', {
  A1: s('Name'), B1: s('Ext'), C1: s('Orders'), D1: s('Balance'),
  A2: s('"Doc" Brown'), B2: n(1985), C2: n(3), D2: n(88.5),
  A3: s('Monitor 24" Full HD'), B3: n(24), C3: n(2), D3: n(199.99),
  A4: s("Pat O'Neil"), B4: n(7), C4: n(11), D4: n(-5.25),
  A5: s('Plain Name'), B5: n(8), C5: n(0), D5: n(0),
}, 'A1:D5');

// 51 rows, one more than a DIF table takes: labels, then `Row 2`, 2 to
// `Row 51`, 51.
const rows = { A1: s('Row'), B1: s('Value') };
for (let r = 2; r <= 51; ++r) {
  rows['A' + r] = s('Row ' + r);
  rows['B' + r] = n(r);
}
save('rows', rows, 'A1:B51');

// Line breaks written as CR LF inside texts, before lines that look like
// records (`EU;; US` once `;` is doubled, `E` alone).
save('breaks', {
  A1: s('Breaks in cells'),
  A2: s('Item'), B2: s('Qty'),
  A3: s('Markets:\r\nEU; US'), B3: n(1),
  A4: s('Route\r\nN\r\nE\r\nS'), B4: n(2),
  A5: s('Acme\r\nOK; shipped'), B5: n(3),
  A6: s('End'), B6: n(4),
}, 'A1:B6');
JS
fi

# LibreOffice writes DIF numbers in the notation of its locale, so some
# sheets are saved as a German user saves them: make the locale where the
# system lacks it.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\{0,1\}8'; then
    as_root=
    [ "$(id -u)" = 0 ] || as_root=sudo
    if [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null; then
        $as_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen ||
            echo 'de_DE.UTF-8 UTF-8' | $as_root tee -a /etc/locale.gen >/dev/null
        $as_root locale-gen
    else
        $as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8
    fi
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# soffice SHEET NAME LOCALE FILTER: LibreOffice's export of SHEET.xlsx with
# the filter FILTER, run in LOCALE, as NAME.
soffice_export() {
    LC_ALL=$3 soffice -env:UserInstallation="file://$out/profile-$3" \
        --headless --convert-to "$4" --outdir "$out" "$1.xlsx" >/dev/null
    mv "$out/$1.${4%%:*}" "$2"
}
# sheetjs SHEET NAME TYPE: SheetJS's export of SHEET.xlsx as NAME.
sheetjs_export() {
    node -e '
const XLSX = require("xlsx");
const [sheet, name, type] = process.argv.slice(1);
XLSX.writeFile(XLSX.readFile(sheet + ".xlsx"), name, { bookType: type });
' "$@"
}
for sheet in plain cells lines formats offset; do
    ssconvert -T Gnumeric_sylk:sylk "$sheet.xlsx" "gnumeric-$sheet.slk"
    ssconvert -T Gnumeric_dif:dif "$sheet.xlsx" "gnumeric-$sheet.dif"
    for to in slk:SYLK dif:DIF; do
        LC_ALL=C.UTF-8 soffice -env:UserInstallation="file://$out/profile" \
            --headless --convert-to "$to" --outdir "$out" "$sheet.xlsx" \
            >/dev/null
    done
    mv "$out/$sheet.slk" "libreoffice-$sheet.slk"
    mv "$out/$sheet.dif" "libreoffice-$sheet.dif"
    node -e '
const XLSX = require("xlsx");
const [sheet] = process.argv.slice(1);
const wb = XLSX.readFile(sheet + ".xlsx");
XLSX.writeFile(wb, "sheetjs-" + sheet + ".slk", { bookType: "sylk" });
XLSX.writeFile(wb, "sheetjs-" + sheet + ".dif", { bookType: "dif" });
' "$sheet"
done
# LibreOffice writes DIF numbers in the notation of its locale: the formats
# sheet once more, as LibreOffice saves it for a German user.
soffice_export formats libreoffice-de-formats.dif de_DE.UTF-8 dif:DIF

# A German time sheet and notes whose second lines begin like number records.
soffice_export times libreoffice-de-times.dif de_DE.UTF-8 dif:DIF
soffice_export lab libreoffice-de-lab.dif de_DE.UTF-8 dif:DIF
ssconvert -T Gnumeric_dif:dif lab.xlsx gnumeric-lab.dif
sheetjs_export lab sheetjs-lab.dif dif
# Quotes inside texts, in the DIF of all three programs.
ssconvert -T Gnumeric_dif:dif contacts.xlsx gnumeric-contacts.dif
soffice_export contacts libreoffice-contacts.dif C.UTF-8 dif:DIF
sheetjs_export contacts sheetjs-contacts.dif dif
# A sheet of 51 rows, in the DIF of all three programs.
ssconvert -T Gnumeric_dif:dif rows.xlsx gnumeric-rows.dif
soffice_export rows libreoffice-rows.dif C.UTF-8 dif:DIF
sheetjs_export rows sheetjs-rows.dif dif
# The lines sheet in code page 850, the character set option of
# LibreOffice's DIF filter.
soffice_export lines libreoffice-850-lines.dif C.UTF-8 dif:DIF:IBMPC_850
# A cell's own CR LF inside a CR LF file, as SheetJS writes it.
sheetjs_export breaks sheetjs-breaks.slk sylk
# Gnumeric's SYLK of the lines sheet after a LF-to-CR-LF conversion, as
# unix2dos, a Windows editor or an FTP transfer in ASCII mode leave it.
unix2dos -q -n gnumeric-lines.slk gnumeric-lines-unix2dos.slk
