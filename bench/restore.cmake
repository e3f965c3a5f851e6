orlotvn_bench(restore_bench phonebook database)
