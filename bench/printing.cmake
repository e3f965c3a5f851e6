if(TARGET printing_ui)
  orlotvn_bench(printing_bench printing_ui printing phonebook Qt6::Widgets)
endif()
