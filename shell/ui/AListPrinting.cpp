#include "shell/ui/AListPrinting.h"

namespace {
AListPrinting* theListPrinting = nullptr;
}

AListPrinting* SetListPrinting(AListPrinting* printing) {
    AListPrinting* previous = theListPrinting;
    theListPrinting = printing;
    return previous;
}

AListPrinting* GetListPrinting() { return theListPrinting; }
