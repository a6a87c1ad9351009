# The table of protected folders and what the build makes from it with
# GenerateProtectedRules.cmake: the C++ rows of the removal guard, the finalizer's shell
# rules on their own (for the test that holds them against the guard), and the finalizer
# script with the rules built in (TsUninstall/CMakeLists.txt).
set(TS_PROTECTED_TABLE "${CMAKE_SOURCE_DIR}/platform/ProtectedFolders.txt")
set(TS_PROTECTED_GENERATOR "${CMAKE_SOURCE_DIR}/cmake/GenerateProtectedRules.cmake")
set(TS_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
set(TS_PROTECTED_HEADER "${TS_GENERATED_DIR}/platform/ProtectedFoldersTable.h")
set(TS_PROTECTED_FRAGMENT "${TS_GENERATED_DIR}/protected_rules.sh")
set(TS_PROTECTED_INPUTS "${TS_PROTECTED_TABLE}" "${TS_PROTECTED_GENERATOR}"
  "${CMAKE_SOURCE_DIR}/cmake/ProtectedRules.sh.in" "${CMAKE_SOURCE_DIR}/cmake/ProtectedFoldersTable.h.in")
set(TS_FINALIZER_SCRIPT "${TS_BUNDLE_RESOURCES}/tsremwatch.sh")
