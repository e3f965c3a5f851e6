#pragma once
// The Print buttons of the Options pages print a ready list of lines (telephone types, field
// types, categories, a word list) through the report run and its progress dialog, which live
// above the shell (printing/ui); the program installs them at start. Without them the buttons
// stay disabled.
#include <string>
#include <vector>

class QWidget;

class AListPrinting {
public:
    virtual ~AListPrinting() = default;
    // Prints `lines`, one a line in their order, on the default printer as the document `title`,
    // with `title` as every page's header and the page numbers on; the progress dialog over
    // `parent` offers Cancel. A printer that cannot be used is said by the run itself.
    virtual void PrintLines(QWidget* parent, const std::string& title, const std::vector<std::string>& lines) = 0;
};

// Installs the list printing (null removes it); the previous one is answered.
AListPrinting* SetListPrinting(AListPrinting* printing);
AListPrinting* GetListPrinting();
