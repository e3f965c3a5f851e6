orlotvn_bench(saves_bench database SQLite::SQLite3 ${CMAKE_DL_LIBS})
# The program counts the syncs of the SQLite library it shares with the engine: its own fsync
# and fdatasync must be the ones the library binds to.
set_target_properties(saves_bench PROPERTIES ENABLE_EXPORTS ON)
