local x = this.Numbers
