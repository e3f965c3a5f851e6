#pragma once
// The contacts the cached benchmark data sets are made of (see CachedDatabase): the same
// filler must always go with the same set name.
#include <string>

#include "database/MRecord.h"

namespace benchcontacts {

inline const char* const kLast[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Ford", "Green", "Hall"};

// Names only ("names-v1").
inline void FillName(MRecord& r, int i) {
    std::string n = std::to_string(i);
    r.SetFirstName(("First" + n).c_str());
    r.SetLastName((std::string(kLast[i % 8]) + n).c_str());
}

// A whole contact ("whole-v1"): names, two addresses, a note (every 50th mentions quartz),
// three numbers, two user fields, two categories.
inline void FillWhole(MRecord& r, int i) {
    std::string n = std::to_string(i);
    r.SetFirstName(("First" + n).c_str());
    r.SetLastName((std::string(kLast[i % 8]) + n).c_str());
    r.SetCompany(("Company " + std::to_string(i % 97)).c_str());
    r.SetTitle("Manager");
    r.SetAddress(0, ("Street " + n).c_str());
    r.SetCity(0, "Springfield");
    r.SetZip(0, std::to_string(10000 + i % 89999).c_str());
    r.SetCountry(0, i % 2 ? "USA" : "Canada");
    r.SetAddress(1, "Second street");
    r.SetFirstNote((i % 50 ? "Note of contact " + n : "Quartz samples for contact " + n).c_str());
    r.SetLastCall(1700000000 + i);
    r.SetNextCall(1800000000 - i);
    r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 1, 0, 0, ("555-" + n).c_str(), ""));
    r.GetPhoneList().AddOrReplace(APhoneRecord(1, "Home", 0, 0, 0, ("556-" + n).c_str(), ""));
    r.GetPhoneList().AddOrReplace(APhoneRecord(5, "Mobile", 0, 0, 0, ("557-" + n).c_str(), ""));
    r.GetFieldList().AddOrReplace(AFieldRecord(0, "Birthday", 0, "1 May"));
    r.GetFieldList().AddOrReplace(AFieldRecord(2, "Internet", 0, ("c" + n + "@example.org").c_str()));
    r.AddCategory(i % 2 ? "FRIENDS" : "FAMILY");
    r.AddCategory("WORK");
}

}  // namespace benchcontacts
