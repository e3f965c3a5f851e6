#pragma once
// Print Preview: the desktop's preview window over the very job that printing runs, drawn on
// the preview's own printer with the chosen printer's settings, so what the preview shows is
// what prints. Its print button prints that job on the chosen printer.
#include <functional>
#include <memory>

#include "printing/APrintJob.h"

class APrintTarget;
class QWidget;

// Makes a fresh job each time the preview draws (it draws again on zoom, page setup, ...).
using APrintJobFactory = std::function<std::unique_ptr<APrintJob>()>;

// Runs the preview modally; returns the number of pages the job drew the last time.
int RunPrintPreview(QWidget* parent, const APrintTarget& target, const APrintJobFactory& makeJob);
