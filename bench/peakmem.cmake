orlotvn_bench(peakmem_bench exchange phonebook database SQLite::SQLite3)
