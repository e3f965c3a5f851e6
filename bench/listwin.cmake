orlotvn_bench(listwin_bench phonebook printing)
