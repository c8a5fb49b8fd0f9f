this.Partner = nil
