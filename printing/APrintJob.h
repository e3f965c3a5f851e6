#pragma once
// A print job that runs one step at a time on a print surface (APrintSurface.h): the progress
// dialog runs a step per event-loop turn so that Cancel is heard between steps; the preview
// and the benchmarks run the same job to its end at once with RunPrintJob.
#include <string>

class APrintSurface;

enum class APrintResult {
    kDone,       // the document was printed to its end
    kCancelled,  // Cancel: the document was dropped (AbortDoc)
    kFailed,     // a page or the document could not be started or ended: nothing is done
};

class APrintJob {
public:
    virtual ~APrintJob() = default;
    // Starts the document on `surface` (which outlives the run). False when it cannot start;
    // the job has said why.
    virtual bool Start(APrintSurface& surface) = 0;
    // Prints the next piece; false when there is nothing more to do or the run failed
    // (Failed()).
    virtual bool Step() = 0;
    // Ends the document: EndDoc after a complete run, AbortDoc after Cancel, nothing more after
    // a failure (the surface drops what it has). Returns how the run ended.
    virtual APrintResult Finish(bool cancelled) = 0;
    virtual bool Failed() const = 0;
    // How far the run is, 0-100 (0 when the job cannot tell).
    virtual int Percent() const { return 0; }
};

// Tells the user that a page could not be printed on `device` (a printer's name or a file's
// path, said whole however long).
void SayPageFailed(const std::string& device);

// Runs `job` on `surface` to its end without a window: Start, every Step, Finish. kFailed when
// it could not start. `cancel`, when given, is read between steps.
APrintResult RunPrintJob(APrintJob& job, APrintSurface& surface, const bool* cancel = nullptr);
