// The sales sheet: a small SYLK text with a title, labels and three data
// lines, and the table it converts to.
#ifndef TESTS_SALES_SHEET_H_
#define TESTS_SALES_SHEET_H_

// Its header and bounds record; the body of its cells and end record.
inline constexpr char kSalesHeader[] = "ID;PTEST\r\n";
inline constexpr char kSalesBounds[] = "B;Y5;X3\r\n";
inline constexpr char kSalesBody[] =
    "C;Y1;X1;K\"Title\"\r\n"
    "C;Y1;X2;K\"Sub\"\r\n"
    "C;Y2;X2;K\"Alpha\"\r\n"
    "C;Y2;X3;K\"Beta\"\r\n"
    "C;Y3;X1;K\"Jan\"\r\n"
    "C;X2;K10\r\n"
    "C;X3;K20\r\n"
    "C;Y4;X1;K1\r\n"
    "C;X2;K1.5\r\n"
    "C;X3;K-2\r\n"
    "C;Y5;X1;K2\r\n"
    "C;X2;K3\r\n"
    "C;X3;K4\r\n"
    "E\r\n";

// The table of the sheet, with or without its bounds record.
inline constexpr char kSalesTable[] =
    "Title Sub,\r\n"
    "Alpha,Beta\r\n"
    "Jan,10,20\r\n"
    "1,1.5,-2\r\n"
    "2,3,4\r\n"
    "\x1a";

#endif  // TESTS_SALES_SHEET_H_
