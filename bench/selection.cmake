orlotvn_bench(selection_bench exchange phonebook database SQLite::SQLite3)
