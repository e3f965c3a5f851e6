#pragma once
// The envelope callback over the List window: each entry (or selected entry) merged with the To
// layout that the run hands over.
#include "printing/AEnvelopeJob.h"

class ADatabaseDoc;

// -1 without a document or List window.
AEnvelopeCallback EnvelopeListCallback(ADatabaseDoc* document);
