orlotvn_bench(replace_bench phonebook SQLite::SQLite3)
