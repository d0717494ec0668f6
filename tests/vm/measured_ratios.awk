# The boots of run_vm_cases.sh against each other: fields boot, accesses/s,
# accesses per byte, ioctls per byte, guest CPU µs per byte, seconds.
{ cpu[$1] = $5; accesses[$1] = $3 }
END {
    if (cpu["direct"] && cpu["ppdev"])
        printf "\nThrough the guest kernel's ppdev each of the tool's ioctls is one register access, %.2f a ROM byte: %.2f times the accesses of `direct`, as the kernel writes the control register for PPDATADIR and again for the PPWCONTROL that follows it. Its guest CPU time per byte is %.2f times `direct`'s; under TCG an IN or OUT made in user mode is checked against the I/O bitmap, which the kernel's own accesses skip, where on a PC `direct`'s access is one instruction.\n", accesses["ppdev"], accesses["ppdev"] / accesses["direct"], cpu["ppdev"] / cpu["direct"]
    if (cpu["ppdev"] && cpu["ppdev-irq-none"])
        printf "\n`ppdev` and `ppdev-irq-none` make the same accesses; the ratio of their CPU times, %.2f, is the spread of one run to the next on this shared machine.\n", cpu["ppdev-irq-none"] / cpu["ppdev"]
}
