orlotvn_bench(engine_bench engine platform)
