# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for cd64-rom                             -*- shell-script -*-
#
#   cd64-rom info [--json] [--catalog FILE] FILE...
#   cd64-rom verify [--catalog FILE] FILE...
#   cd64-rom convert --to z64|v64|n64 [--trim] IN OUT
#   cd64-rom --help | --version

_cd64_rom()
{
    local cur prev words cword
    _init_completion || return

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W 'info verify convert --help --version' -- "$cur"))
        return
    fi
    case $prev in
        --catalog)
            _filedir '@(ini|dat|xml)' # mupen64plus.ini and its like, or a DAT
            return
            ;;
        --to)
            COMPREPLY=($(compgen -W 'z64 v64 n64' -- "$cur"))
            return
            ;;
    esac

    local options
    case ${words[1]} in
        info) options='--json --catalog' ;;
        verify) options='--catalog' ;;
        convert) options='--to --trim' ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        _filedir # ROM images, in any byte order and under any name
    fi
} &&
    complete -F _cd64_rom cd64-rom

# ex: filetype=sh
