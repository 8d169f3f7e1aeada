# The setup configuration templates, compiled into ferrule_core byte for byte.
# Each file becomes kTemplate_<name with "." as "_"> (see src/media/templates.cpp).
foreach(name 6 7.0 7.1 8 9 10 11 13 14 15 16 17 18 19 20 21 22 23)
  string(REPLACE "." "_" symbol "kTemplate_${name}")
  ferrule_embed(TARGET ferrule_core NAME ${symbol}
                FILE ${CMAKE_SOURCE_DIR}/src/media/templates/${name}.xml)
endforeach()
