# Writes OUTPUT from the template INPUT with the version of VERSION_INFO (FerriteVersion.cmake's
# FerriteVersionInfo.cmake) filled in as @FERRITE_VERSION@ and @FERRITE_VERSION_DATE@, and any
# other -DNAME=VALUE given as @NAME@.
# Usage: cmake -DVERSION_INFO=... -DINPUT=... -DOUTPUT=... [-DNAME=VALUE...] -P VersionedFile.cmake
cmake_minimum_required(VERSION 3.16)
include("${VERSION_INFO}")
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
