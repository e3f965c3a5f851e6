find_package(SQLite3 REQUIRED)
orlotvn_bench(export_bench exchange phonebook database SQLite::SQLite3)
