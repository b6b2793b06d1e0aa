/*
 * Moves the printer choice between the shared state and a QPrinter, in both directions. A chosen
 * output file takes precedence over a printer name.
 */
#include "core/printer.h"

#include "core/shared.h"

#include <QPrinter>

void UseStationPrinter(QPrinter& printer, const Shared& shared)
{
    if (!shared.PrinterOutputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(shared.PrinterOutputFile);
    } else if (!shared.PrinterName.isEmpty()) {
        printer.setPrinterName(shared.PrinterName);
    }
}

void KeepStationPrinter(Shared& shared, const QPrinter& printer)
{
    shared.PrinterOutputFile = printer.outputFileName();
    // Only one of the two fields is kept non-empty, so UseStationPrinter's file-first test picks
    // the same choice again.
    shared.PrinterName = shared.PrinterOutputFile.isEmpty() ? printer.printerName() : QString();
}
