find_package(SQLite3 REQUIRED)
orlotvn_bench(import_bench exchange database SQLite::SQLite3)
