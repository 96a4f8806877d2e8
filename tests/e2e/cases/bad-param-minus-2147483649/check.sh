grep -qx "Used value for third parameter in KB: 1023" Quorvander.LOG
