# The checker that reads the texts the tests composed with the parsers of the
# real tools (tests/parsers: Microsoft's T-SQL parser and PowerShell's own).
# A test tool only, built with the .NET SDK; scripts/setup installs PowerShell
# into build/tools and restores the parser package. When either is missing the
# tests that use them fail: they do not skip.
include_guard(GLOBAL)

set(FERRULE_PWSH ${CMAKE_SOURCE_DIR}/build/tools/pwsh)
set(FERRULE_PARSECHECK_DIR ${CMAKE_BINARY_DIR}/parsecheck)
set(FERRULE_PARSECHECK ${FERRULE_PARSECHECK_DIR}/bin/parsecheck/release/parsecheck)
find_program(FERRULE_DOTNET dotnet)
if(FERRULE_DOTNET)
  set(sources parsecheck.csproj Program.cs psast.ps1)
  list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/tests/parsers/)
  add_custom_command(OUTPUT ${FERRULE_PARSECHECK}
    COMMAND ${FERRULE_DOTNET} build ${CMAKE_SOURCE_DIR}/tests/parsers/parsecheck.csproj -c Release --nologo
            -v quiet --artifacts-path ${FERRULE_PARSECHECK_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${FERRULE_PARSECHECK}
    DEPENDS ${sources}
    COMMENT "Building the parser checker (.NET)"
    VERBATIM)
  add_custom_target(parsecheck ALL DEPENDS ${FERRULE_PARSECHECK})
else()
  message(WARNING "dotnet is missing: the parser checks will fail (scripts/setup)")
endif()
