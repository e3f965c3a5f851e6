/*
 * Answers an envelope run's requests from the List window's view, looked up at each call; the
 * document must outlive the callback.
 */
#include "printing/APrintEnvelopes.h"

#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"

AEnvelopeCallback EnvelopeListCallback(ADatabaseDoc* document) {
    return [document](bool selections, int n, MString& text, int size) {
        ADatabaseView* view = document ? document->GetListView() : nullptr;
        if (!view) return -1;
        return view->FormatEnvelopeRecord(selections, n, size, text);
    };
}
