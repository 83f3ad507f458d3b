# Compiler options shared by every target of the project.
option(IRKA_WERROR "Treat warnings as errors" OFF)
option(IRKA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(IRKA_TSAN "Build with ThreadSanitizer (not together with IRKA_SANITIZE)" OFF)
if(IRKA_SANITIZE AND IRKA_TSAN)
    message(FATAL_ERROR "IRKA_SANITIZE and IRKA_TSAN cannot be combined")
endif()

add_library(irka_options INTERFACE)
target_compile_options(irka_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual)
if(IRKA_WERROR)
    target_compile_options(irka_options INTERFACE -Werror)
endif()
if(IRKA_SANITIZE)
    target_compile_options(irka_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(irka_options INTERFACE -fsanitize=address,undefined)
endif()
if(IRKA_TSAN)
    target_compile_options(irka_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(irka_options INTERFACE -fsanitize=thread)
endif()
