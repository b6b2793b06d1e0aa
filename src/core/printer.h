#pragma once
// The printer of the run: "Printer setting" keeps the chosen printer in the shared state
// (`PrinterName`, `PrinterOutputFile`), and whatever prints (reports, labels) starts from it.
//
//     QPrinter printer;
//     UseStationPrinter(printer, station.shared);   // before printing or showing a print dialog
//
// Threading: main thread.

class QPrinter;
class Shared;

// Points the printer at the chosen one: a file when an output file was chosen, else the named
// printer; nothing changes when nothing was chosen (the system's default printer).
void UseStationPrinter(QPrinter& printer, const Shared& shared);
// Keeps the printer's choice for the rest of the run.
void KeepStationPrinter(Shared& shared, const QPrinter& printer);
