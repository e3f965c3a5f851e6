find_package(SQLite3 REQUIRED)
orlotvn_bench(dbfiles_bench database SQLite::SQLite3)
