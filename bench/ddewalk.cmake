if(ORLOTVN_BUILD_UI)
  orlotvn_bench(ddewalk_bench shell_ui shell phonebook printing exchange Qt6::DBus)
endif()
