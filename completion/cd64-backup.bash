# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for cd64-backup                          -*- shell-script -*-
#
#   cd64-backup save [--library DIR] [--save KIND] [--paks LIST] [--tries N]
#                    [--json] [--link LINK] [--port ADDR] [--catalog FILE]
#   cd64-backup restore GAME [--version TIME|latest] [--pak N] [--library DIR]
#                    [--link LINK] [--port ADDR]
#   cd64-backup list [GAME] [--library DIR] [--json]
#   cd64-backup check [--library DIR] [--json]
#   cd64-backup --help | --version

_cd64_backup()
{
    local cur prev words cword
    _init_completion || return

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W 'save restore list check --help --version' -- "$cur"))
        return
    fi
    case $prev in
        --library)
            _filedir -d
            return
            ;;
        --catalog)
            _filedir
            return
            ;;
        --save)
            COMPREPLY=($(compgen -W 'eeprom4k eeprom16k sram sram768 flash none' -- "$cur"))
            return
            ;;
        --link)
            COMPREPLY=($(compgen -W 'card lpt' -- "$cur"))
            return
            ;;
        --port)
            COMPREPLY=($(compgen -W '0x300 0x310 0x320 0x330' -- "$cur"))
            return
            ;;
        --pak)
            COMPREPLY=($(compgen -W '1 2 3 4' -- "$cur"))
            return
            ;;
        --version)
            COMPREPLY=($(compgen -W 'latest' -- "$cur"))
            return
            ;;
        --paks | --tries)
            return
            ;;
    esac

    local options
    case ${words[1]} in
        save) options='--library --save --paks --tries --json --link --port --catalog' ;;
        restore) options='--library --link --port --version --pak' ;;
        list) options='--library --json' ;;
        check) options='--library --json' ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
} &&
    complete -F _cd64_backup cd64-backup

# ex: filetype=sh
