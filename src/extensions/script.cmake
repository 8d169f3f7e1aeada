# The app-install script, compiled into ferrule_core byte for byte as
# kAppInstallScript (see src/extensions/extensions.cpp).
ferrule_embed(TARGET ferrule_core NAME kAppInstallScript
              FILE ${CMAKE_SOURCE_DIR}/src/extensions/NavPowerShellScript.ps1)
