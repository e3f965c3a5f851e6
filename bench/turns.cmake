orlotvn_bench(turns_bench phonebook)
