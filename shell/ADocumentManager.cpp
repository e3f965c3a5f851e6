#include "shell/ADocumentManager.h"

namespace {
ADocumentManager* theDocumentManager = nullptr;
}

ADocumentManager* GetDocumentManager() { return theDocumentManager; }
void SetDocumentManager(ADocumentManager* manager) { theDocumentManager = manager; }
