#pragma once
// The parts of a contact record besides its names, first address and flags that a reading of
// many records asks for: what a layout shows, say, rather than the whole record.
struct ARecordParts {
    bool calls = false;      // the call data: last and next call, call count
    bool addresses = false;  // the address data: street lines, second and third addresses, suffix
    bool notes = false;
    bool phones = false;
    bool fields = false;  // user fields
    bool categories = false;
    ARecordParts& operator|=(const ARecordParts& other) {
        calls |= other.calls;
        addresses |= other.addresses;
        notes |= other.notes;
        phones |= other.phones;
        fields |= other.fields;
        categories |= other.categories;
        return *this;
    }
};
