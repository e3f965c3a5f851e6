if(TARGET printing_ui)
  orlotvn_bench(reports_bench printing_ui printing phonebook Qt6::Widgets Qt6::Gui)
endif()
