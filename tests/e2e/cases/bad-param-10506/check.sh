grep -qx "Used value for third parameter in KB: 10506" Quorvander.LOG
